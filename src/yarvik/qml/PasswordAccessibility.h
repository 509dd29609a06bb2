#pragma once
// What assistive technology sees of a text field in a password echo mode: an editable password
// field with its accessible name, never its text (Qt Quick hands the clear text out as the
// field's value and text otherwise).

// Puts the password fields' accessible interface ahead of Qt Quick's. Call it once the views are
// loaded: the factory installed last is asked first.
void installPasswordAccessibility();
