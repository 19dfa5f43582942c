// A container parameter described as an array for scripts: a referenced file's path, or the
// streams of an embedded file written out as files, with the services that give both directions
// to the core.
#pragma once

#include "mailplugin/core/HLXVariable.h"

namespace tbx {
class Data;
}

// Replaces the variable's value by the container's description array; a text value that names no
// file becomes that text, and a failure becomes its error text.
void describeContainer(const tbx::Data &data, HLXVariable *variable);

// Lets the core's parameter converter describe containers and its value converter build them
// from description arrays.
void installContainerServices();
