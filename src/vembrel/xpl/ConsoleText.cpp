/*
 * Prepares text for a console: wraps it to a width, replaces double quotes with single ones and
 * derives the top edge from a window height.
 */
#include "vembrel/xpl/ConsoleText.h"

#include <algorithm>

std::vector<std::string> WrapConsoleText(std::string text, size_t columns)
{
    std::vector<std::string> lines;
    while (text.size() > columns)
    {
        // The last blank within the first columns+1 characters, but not before index 16.
        size_t cut = std::string::npos;
        // With 20 columns and the last blank at 18, the line gets 18 characters and the blank is
        // dropped.
        for (size_t p = columns; p >= 16; --p)
        {
            if (text[p] == ' ')
            {
                cut = p;
                break;
            }
        }
        std::string rest;
        if (cut != std::string::npos)
        {
            lines.push_back(text.substr(0, cut));
            rest = text.substr(cut + 1);
        }
        else
        {
            lines.push_back(text.substr(0, columns));
            rest = text.substr(columns);
        }
        // The text ended with the blank just cut.
        if (rest.empty())
            return lines;
        // The indent counts towards the width of the next line.
        text = "   " + rest;
    }
    if (!text.empty())
        lines.push_back(text);
    return lines;
}

std::string ConsoleDisplayLine(std::string line)
{
    std::replace(line.begin(), line.end(), '"', '\'');
    return line;
}

int ConsoleTopFromWindowHeight(bool haveHeight, int windowHeight)
{
    // Height 600 gives 582; an unknown height gives -18 and so 15.
    const int h = (haveHeight ? windowHeight : 0) - 18;
    int top = std::min(h, 750);
    if (top < 16)
        top = 15;
    return top;
}
