#pragma once

#include "archive/cab_compressor.h"

namespace backup {

// The program's compressor: made at run time, it hooks its owner window and
// takes its default settings at once, as one placed on a form would.
class TMyCabCompressor : public archive::TCabCompressor {
public:
    explicit TMyCabCompressor(QObject* owner) : TCabCompressor(owner) { Loaded(); }
};

}  // namespace backup
