#include "yarvik/viewmodels/AutoUnicomTemplate.h"

#include <QList>

#include <algorithm>

namespace
{
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The placeholder number starting at text[at] ('%'), with its length; 0 when there is none.
// Up to two digits are read, as %10 is a placeholder of its own.
int placeholderAt(const QString& text, qsizetype at, qsizetype& length)
{
    if (at + 1 >= text.size() || !isDigit(text[at + 1]))
        return 0;
    int number = text[at + 1].digitValue();
    length = 2;
    if (at + 2 < text.size() && isDigit(text[at + 2]))
    {
        number = number * 10 + text[at + 2].digitValue();
        length = 3;
    }
    return number;
}
}

namespace AutoUnicomTemplate
{
QString fill(const QString& text, const QStringList& values)
{
    // The distinct placeholder numbers in ascending order: the k-th takes values[k].
    QList<int> numbers;
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        qsizetype length = 0;
        if (text[i] == u'%')
            if (const int number = placeholderAt(text, i, length); number > 0 && !numbers.contains(number))
                numbers.append(number);
    }
    std::sort(numbers.begin(), numbers.end());

    QString result;
    result.reserve(text.size() + 64);
    for (qsizetype i = 0; i < text.size();)
    {
        qsizetype length = 0;
        const int number = text[i] == u'%' ? placeholderAt(text, i, length) : 0;
        const qsizetype slot = number > 0 ? numbers.indexOf(number) : -1;
        if (slot >= 0 && slot < values.size())
        {
            result += values[slot];
            i += length;
        }
        else
        {
            result += text[i];
            ++i;
        }
    }
    return result;
}
}
