#pragma once

#include "../ParameterTable.h"

// Tarvolin Stalvorne. The console holds one (empty) object of this class because
// its native-to-repatch conversion is a member function.
class TarvolinStalvornePresetConverter
{
public:
    VELKOR_PARAMETER_HELPERS
};
