#pragma once
// Precompiled for every Qt library and test: the headers nearly every file includes.
#include <QtCore>
#include <QtGui>
#include <QtSql>
#include <QtWidgets>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
