#pragma once

#include "../ParameterTable.h"

// Tarvolin Jolva. The console holds one (empty) object of this class because
// its native-to-repatch conversion is a member function.
class TarvolinJolvaPresetConverter
{
public:
    VELKOR_PARAMETER_HELPERS
};
