// printf-style formatting into std::string, at any length.
#pragma once
#include <cstdarg>
#include <string>

std::string strprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vstrprintf(const char* format, va_list ap) __attribute__((format(printf, 1, 0)));
