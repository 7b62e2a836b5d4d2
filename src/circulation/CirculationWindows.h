#pragma once

// Registers the circulation windows with the main window's function registry.
void RegisterCirculationWindows();
