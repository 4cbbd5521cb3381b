#pragma once

#include <QString>

// The picture of the article being dispensed, on touch-screen cabinets.
class ImagesProduit
{
public:
    virtual ~ImagesProduit() = default;

    // Shows the picture of that name; false when there is none to show.
    virtual bool ChargerImage(const QString& nom) = 0;
    virtual void masquer() = 0;
};

// A station that shows no pictures.
class SansImage : public ImagesProduit
{
public:
    bool ChargerImage(const QString&) override { return false; }
    void masquer() override {}
};
