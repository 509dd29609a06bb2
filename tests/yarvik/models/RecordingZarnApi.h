#pragma once
// A web API client that records the ATIS frequency requests made of it by name instead of
// sending them; the rest is the real client.

#include <QStringList>

#include "yarvik/web/ZarnApi.h"

class RecordingZarnApi : public ZarnApi
{
    Q_OBJECT
public:
    RecordingZarnApi() : ZarnApi(nullptr) {}

    QStringList atisRequests;

public slots:
    // Found first when invoked by name: it hides the client's own slot.
    void requestAtisFrequency(const QString& airport) { atisRequests << airport; }
};
