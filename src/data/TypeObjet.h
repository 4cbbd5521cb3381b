#pragma once

// Kinds of schema objects the upgrade lists, creates and drops.
enum class TypeObjet
{
    Table,
    Vue,
    Procedure,
};
