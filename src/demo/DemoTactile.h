#pragma once

#include <QString>

// What a touch-screen demo adds to its station folder: a picture for each
// demo article (drawn here, in the database and as files of the picture
// folder), a small fault manual with its state file and a fault log. Made
// once; files and pictures already there are kept.
class DemoTactile
{
public:
    static bool preparer(const QString& dossier, QString& erreur);

private:
    static bool images(const QString& dossier, QString& erreur);
    static bool manuelPannes(const QString& dossier, QString& erreur);
};
