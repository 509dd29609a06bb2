#pragma once
// The pilot's own flight plan as the server sent it ("$FP" line), kept as its text fields,
// with the SELCAL code found in the remarks. Safe to use from several threads.

#include <array>
#include <functional>
#include <mutex>
#include <string>

class FsdFlightPlan
{
public:
    static constexpr size_t kFieldCount = 20;
    static constexpr size_t kCallsignField = 0;
    static constexpr size_t kRulesField = 2;
    static constexpr size_t kRemarksField = 15;

    // Where SELCAL remark problems go (message, sender); nowhere until one is set (the session sets
    // its user interfaces).
    using ErrorSink = std::function<void(const std::string&, const std::string&)>;

    FsdFlightPlan();

    // Stores the fields of one line given without its "$FP" type.
    void parse(const std::string& text);
    // The plan as one "$FP" line, without the line end.
    std::string toFsdMessage() const;

    bool isLoaded() const;
    std::string selcalCode() const;
    std::string field(size_t index) const;
    // Writes the callsign field; clears the loaded flag when a plan of another callsign was loaded.
    void setCallsign(const std::string& callsign);

    void setErrorSink(ErrorSink sink);

private:
    void parseSelcalCode(const std::string& remarks);

    mutable std::mutex m_mutex;
    std::array<std::string, kFieldCount> m_fields;
    bool m_planLoaded = false;
    std::string m_selcalCode;
    bool m_remarksChanged = false;
    ErrorSink m_errorSink;
};
