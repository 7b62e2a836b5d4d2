#pragma once
// Precompiled for the libraries that use Qt Core alone.
#include <QtCore>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
