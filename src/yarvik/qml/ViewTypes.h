#pragma once
// Makes the native items of the views known to QML in the module Yarvik 1.0 (the TCAS window's
// display), gives rich text the views' link colour and stops the text cursor blinking when the
// pilot leaves the window idle. Start-up calls it once before loading the views.

void registerViewTypes();
