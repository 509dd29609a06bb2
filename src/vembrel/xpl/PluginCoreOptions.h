#pragma once
// The one place that sets up the options the plugin's core starts with: the system's defaults,
// the real voice when the plugin is built with it, then the test seams from the environment.

void ConfigurePluginCore();
