// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kit/accessible.h"

#include "kit/picture.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace kit
{

namespace
{

const char *const kRoleProperty = "tqmAccessibleRole";

// Asked for every class of an object's hierarchy, most derived first, before Qt's own factory.
QAccessibleInterface *accessibleFor(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    const QVariant role = widget->property(kRoleProperty);
    if (role.isValid())
        return new QAccessibleWidget(widget, QAccessible::Role(role.toInt()));
    if (className != QLatin1String("QWidget"))
        return nullptr; // a widget class of Qt's own: Qt's role
    if (dynamic_cast<Picture *>(widget))
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    if (widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

} // namespace

void installAccessibleRoles()
{
    QAccessible::installFactory(accessibleFor);
}

void setAccessibleRole(QWidget *widget, QAccessible::Role role)
{
    widget->setProperty(kRoleProperty, int(role));
}

} // namespace kit
