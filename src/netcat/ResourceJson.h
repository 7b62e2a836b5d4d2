#pragma once

#include "netcat/Resource.h"

#include <QString>

// One resource as a JSON object with its seventeen fields in their order (the price as a
// number), for scripts.
QString ResourceToJson(const TResource& resource);
