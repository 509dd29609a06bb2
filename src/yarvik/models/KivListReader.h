#pragma once
// The Kiv model library as its sources give it, before the list models are made from it: aircraft
// types with their liveries, in the order read.

#include <QJsonDocument>
#include <QList>
#include <QString>

struct KivLivery
{
    QString kivName;
    QString description;
};

struct KivAircraftType
{
    QString code;
    QString name;
    QString manufacturer;
    QList<KivLivery> liveries;
};

// The types of a texture list in the web API's JSON format; entries of the wrong shape give empty
// fields, never a fault.
QList<KivAircraftType> readKivListJson(const QJsonDocument& document);
