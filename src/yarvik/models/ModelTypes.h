#pragma once
// Makes the list models' types known to QML in the module Yarvik 1.0: the search proxy as an
// element the views create, the other models and their items as types the views only receive
// (for their properties and role enums). Start-up calls it once before loading the views.

void registerModelTypes();
