/*
 * Cuts a model text after its third character: ABCDE gives airline ABC and livery DE.
 */
#include "vembrel/xpl/KivLivery.h"

void SplitKivLivery(const std::string& text, std::string& airline, std::string& livery)
{
    // The outputs are emptied before text is read, so neither may be the same string as text.
    airline.clear();
    livery.clear();
    if (text.size() < 4)
    {
        airline = text;
        return;
    }
    airline = text.substr(0, 3);
    livery = text.substr(3);
}
