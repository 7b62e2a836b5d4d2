#pragma once

class TConfigManager;

// Registers the function windows of this folder: the parameters (54) and the advanced
// tools (55).
void RegisterShellWindows(TConfigManager& config);
