#pragma once
// Makes the native items of the views known to QML in the module Yarvik 1.0 (the TCAS window's
// display) and gives rich text the views' link colour. Start-up calls it once before loading the
// views.

void registerViewTypes();
