/*
 * Stores both texts unchanged and hands ownership to the given parent.
 */
#include "yarvik/models/KIV.h"

KIV::KIV(const QString& kivName, const QString& description, QObject* parent)
    : QObject(parent), m_kivName(kivName), m_description(description)
{
}
