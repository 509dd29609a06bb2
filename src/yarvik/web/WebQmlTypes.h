#pragma once
// Makes the web client's user and version objects known to the views, which read them but never
// create them.

void registerWebTypes();
