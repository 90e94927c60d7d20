#pragma once
// The binary object format of the save file: object graph, writer, hardened reader and standard shapes.
#include "engine/serial/Graph.h"
#include "engine/serial/Reader.h"
#include "engine/serial/StandardTypes.h"
#include "engine/serial/Writer.h"
