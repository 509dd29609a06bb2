/*
 * Splits a colon-separated plan into fields, searches changed remarks for a SELCAL code and can
 * write the fields back as one line. One mutex guards all the state. It is not recursive, so parse
 * releases it before calling parseSelcalCode, which locks again in short steps. The error sink is
 * called with the lock free and may therefore use this object.
 */
#include "vembrel/network/FsdFlightPlan.h"

#include "common/LogUtility.h"
#include "common/StringUtility.h"

#include <algorithm>

FsdFlightPlan::FsdFlightPlan() = default;

void FsdFlightPlan::parse(const std::string& text)
{
    std::string remarksToSearch;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::vector<std::string> pieces = StringUtility::ExplodeNoTrim(text, ":");
        // Pieces past the twentieth are ignored, and a line with fewer pieces leaves the remaining
        // fields as they were.
        for (size_t i = 0; i < pieces.size() && i < kFieldCount; ++i)
        {
            // These two are never stored, so field() returns them empty; toFsdMessage writes
            // SERVER and an empty field in their places.
            if (i == 1 || i == 7)
                continue;
            // Compared before the overwrite below, so that a resent plan with the same remarks is
            // not searched, and its problems not reported, a second time.
            if (i == kRemarksField && pieces[i] != m_fields[i])
                m_remarksChanged = true;
            m_fields[i] = pieces[i];
        }
        if (!m_fields[kRulesField].empty())
            m_planLoaded = true;
        if (!m_fields[kRemarksField].empty() && m_remarksChanged)
        {
            m_remarksChanged = false;
            remarksToSearch = m_fields[kRemarksField];
        }
    }
    // Searched outside the lock: it may report to the user interfaces.
    if (!remarksToSearch.empty())
        parseSelcalCode(remarksToSearch);
}

void FsdFlightPlan::parseSelcalCode(const std::string& remarks)
{
    const std::vector<std::string> words = StringUtility::Explode(remarks, " ");
    const std::string* found = nullptr;
    for (const auto& w : words)
        if (w.size() > 3 && w.compare(0, 4, "SEL/") == 0)
        {
            found = &w;
            break;
        }
    if (!found)
        return;
    ErrorSink sink;
    {
        // The copy stays callable without the lock, even if setErrorSink replaces the member
        // meanwhile.
        std::lock_guard<std::mutex> lock(m_mutex);
        sink = m_errorSink;
    }
    const std::vector<std::string> parts = StringUtility::Explode(*found, "/");
    // A good word splits into SEL and the code; SEL/AB/CD gives three parts and is reported as a
    // format problem.
    if (parts.size() != 2)
    {
        sLog->Warn("SELCAL format in FPL invalid, FPL remarks content: %s", remarks.c_str());
        if (sink)
            sink("The format of the SELCAL remark in your flight plan is invalid, please check the remarks of your "
                 "flight plan.",
                 "#!");
        return;
    }
    const std::string& code = parts[1];
    // Four of the letters A-H, J-M, P-S; each pair in alphabetical order.
    const auto selcalLetter = [](char c) {
        return (c >= 'A' && c <= 'H') || (c >= 'J' && c <= 'M') || (c >= 'P' && c <= 'S');
    };
    // The length is tested first, which makes the indexes 0 to 3 valid. BDCF passes; DBCF fails on
    // its first pair, and so does AACF, since the two letters of a pair must differ.
    const bool valid = code.size() == 4 && std::all_of(code.begin(), code.end(), selcalLetter) && code[0] < code[1] &&
                       code[2] < code[3];
    if (valid)
    {
        sLog->Info("SELCAL found in FPL: %s", code.c_str());
        std::lock_guard<std::mutex> lock(m_mutex);
        m_selcalCode = code;
        return;
    }
    sLog->Warn("SELCAL code in FPL invalid, code: %s", code.c_str());
    if (sink)
        sink("The SELCAL code in your flight plan (" + code +
                 ") is invalid, please check the remarks of your flight plan.",
             "#!");
}

std::string FsdFlightPlan::toFsdMessage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string line = "$FP" + m_fields[0] + ":SERVER:" + m_fields[2];
    // Field 7 still gets its colon, so the fields after it keep their positions.
    for (size_t i = 3; i < kFieldCount; ++i)
        line += ":" + (i == 7 ? std::string() : m_fields[i]);
    return line;
}

bool FsdFlightPlan::isLoaded() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_planLoaded;
}

std::string FsdFlightPlan::selcalCode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_selcalCode;
}

std::string FsdFlightPlan::field(size_t index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return index < kFieldCount ? m_fields[index] : std::string();
}

void FsdFlightPlan::setCallsign(const std::string& callsign)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Must run before the callsign is overwritten. An empty stored callsign does not count as
    // another one, so the flag then stays.
    if (m_planLoaded && !m_fields[kCallsignField].empty() && m_fields[kCallsignField] != callsign)
        m_planLoaded = false;
    m_fields[kCallsignField] = callsign;
}

void FsdFlightPlan::setErrorSink(ErrorSink sink)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errorSink = std::move(sink);
}
