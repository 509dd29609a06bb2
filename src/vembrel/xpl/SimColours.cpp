/*
 * Holds the shared RGB triples and hands out pointers to them by name, so a caller that writes
 * through the pointer changes the colour everywhere.
 */
#include "vembrel/xpl/SimColours.h"

float colGreen[3] = {0.1f, 1.0f, 0.1f};
float colRed[3] = {1.0f, 0.2f, 0.2f};
float colGray[3] = {0.8f, 0.8f, 0.8f};
float colYellow[3] = {1.0f, 1.0f, 0.0f};
float colWhite[3] = {1.0f, 1.0f, 1.0f};

float* ColourByName(const std::string& name)
{
    if (name == "green")
        return colGreen;
    if (name == "red")
        return colRed;
    if (name == "gray")
        return colGray;
    if (name == "yellow")
        return colYellow;
    return colWhite;
}
