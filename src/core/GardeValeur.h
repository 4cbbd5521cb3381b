#pragma once

#include <utility>

// Sets a variable for the length of a scope and gives it back its previous
// value on every way out, early returns and exceptions included: the cycle
// flags and the unlimited-profile override are never left behind.
template<typename T>
class GardeValeur
{
public:
    GardeValeur(T& variable, T valeur)
        : m_variable(variable)
        , m_precedente(std::exchange(variable, std::move(valeur)))
    {
    }
    ~GardeValeur() { m_variable = std::move(m_precedente); }

    GardeValeur(const GardeValeur&) = delete;
    GardeValeur& operator=(const GardeValeur&) = delete;

private:
    T& m_variable;
    T m_precedente;
};
