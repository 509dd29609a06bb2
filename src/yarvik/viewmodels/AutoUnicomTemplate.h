#pragma once
// Fills the Auto UNICOM report templates. Placeholders are %1 to %99; the first value goes to the
// lowest-numbered placeholder of the template, the second to the next, and so on. The text is
// filled in one pass, so a value that itself contains '%' (a gate "%2", a waypoint "100%") is
// inserted literally and never scanned again.

#include <QString>
#include <QStringList>

namespace AutoUnicomTemplate
{
QString fill(const QString& text, const QStringList& values);
}
