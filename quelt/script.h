// The screensaver's embedded script.
#pragma once

extern const char* const vormaEmbeddedScript;
