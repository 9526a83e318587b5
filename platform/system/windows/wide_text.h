// Text between the program's UTF-8 and the UTF-16 the Windows calls take:
// paths, the command line, known folders, message boxes. Only the platform's
// windows/ files see this.
#pragma once
#include <string>

// Empty for empty text or text the system cannot convert.
std::string utf8_of(const std::wstring& text);
std::wstring wide_of(const std::string& text);
