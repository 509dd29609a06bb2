#pragma once
// The style's raised controls (buttons, popups) draw their shadow into a layer padded by 100 pixels
// a side, whatever the shadow's size; the whole padded texture is blended over the window in every
// frame, so a blinking text cursor cost a picture of many times the buttons' area. This has the
// style load its elevation effect from our copy, padded only as far as the shadows reach: the
// same pixels, a fraction of the blended area.

class QQmlEngine;

// Call before the engine loads any view.
void installFittedStyleShadows(QQmlEngine& engine);
