#pragma once

#include <QString>
#include <QVariantList>

// A statement with positional `?` markers and the values bound to them, in order.
struct RequeteSql
{
    QString sql;
    QVariantList valeurs;
};
