// The runner's side of the calls a movie makes to its host: each
// ExternalInterface.call and fscommand is written on the error stream, with
// its name and arguments, through the movie's log (so repeats are filtered
// like every other message), and answers undefined. A game's menu can so be
// checked outside the game: which button calls what, with which values.
#pragma once

#include "Gmv/Player/GMvExternalInterface.h"

#include <string>

class GMvRunnerExternalInterface : public GMvExternalInterface
{
public:
    void Callback(GMvMovieRoot* movie, const char* methodName, const GMvValue* args, unsigned argCount) override;
};

class GMvRunnerFSCommandHandler : public GMvFSCommandHandler
{
public:
    void Callback(GMvMovieRoot* movie, const char* command, const char* args) override;
};

// How the runner writes a host value: undefined, null, true, 12.5, "text"
// (quoted, with \" \\ and control characters escaped).
std::string GMv_DescribeHostValue(const GMvValue& value);
