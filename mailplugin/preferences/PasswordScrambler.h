// The reversible scrambling under which password preferences are kept in the preferences file.
// It hides a password from a casual glance only; it is not encryption.
#pragma once

#include <string>

std::string encryptPassword(const std::string &password);
std::string decryptPassword(const std::string &scrambled);
