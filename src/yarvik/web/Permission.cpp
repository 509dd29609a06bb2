/*
 * Id and verdict are fixed at construction; there are no setters.
 */
#include "yarvik/web/Permission.h"

Permission::Permission(const QString& id, bool allowed, QObject* parent) : QObject(parent), m_id(id), m_allowed(allowed)
{
}
