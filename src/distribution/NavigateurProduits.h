#pragma once

// The touch-screen product list, where the article is picked instead of
// typed. Until a station has one, `disponible()` is false and the code is
// typed on the keypad.
class NavigateurProduits
{
public:
    virtual ~NavigateurProduits() = default;

    virtual bool disponible() const = 0;
    // Shows the list modally; the chosen article code, 0 when none.
    virtual double choisirArticle() = 0;
};

// A station without a product list.
class SansNavigateur : public NavigateurProduits
{
public:
    bool disponible() const override { return false; }
    double choisirArticle() override { return 0; }
};
