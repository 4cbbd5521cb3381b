#pragma once

#include "data/Base.h"

// Known long work on a connection (building or upgrading the schema, the
// report tables): its calls get a longer deadline, on the station's side
// and the server's, and the usual one back when the work ends.
class DelaiProlonge
{
public:
    static constexpr qint64 DelaiMs = 30 * 60 * 1000;

    explicit DelaiProlonge(Base& base, qint64 delaiMs = DelaiMs)
        : m_base(base)
        , m_habituel(base.delaiRequeteMs())
    {
        m_base.setDelaiRequeteMs(delaiMs);
    }
    ~DelaiProlonge() { m_base.setDelaiRequeteMs(m_habituel); }
    DelaiProlonge(const DelaiProlonge&) = delete;
    DelaiProlonge& operator=(const DelaiProlonge&) = delete;

private:
    Base& m_base;
    qint64 m_habituel;
};
