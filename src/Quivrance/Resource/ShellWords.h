#pragma once
// How the opened-files recorder writes file and folder names into its shell
// scripts. A name made of ordinary characters is written as it stands (with
// its last "(" and ")" escaped by a backslash, the scripts' own form); any
// other name, one the shell would split, expand or take apart (blanks,
// quotes, $, `, *, ;, &, |, <, >, a second pair of parentheses, a line
// break...), is single-quoted, so that no file name can break the scripts or
// run a command of its own.

#include <string>

namespace qv::resource::shellwords {

// The text single-quoted for the shell, each ' inside written as '\''.
std::string quoted(const std::string& text);

// A path as one shell word: the plain form when that is one, quoted
// otherwise. A relative path starting with "-" is written as "./" and the
// path, so that no command takes it for an option.
std::string path(const std::string& text);

// Whether text can stand between the double quotes of an echo as written:
// no $, `, \, " or line break, and no leading "-" (an echo option).
bool echoesAsWritten(const std::string& text);

}  // namespace qv::resource::shellwords
