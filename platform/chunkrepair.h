#pragma once
#include <QString>

#include "platform/export.h"

namespace plat {

// A chunk file cut short (a crash, a power cut, a failed write) keeps its whole fragments:
// demuxers refuse a fragmented MP4 as a whole when it ends inside a fragment's header, so the
// file is shortened to the end of its last complete fragment. Yields the size kept (the file's
// own size when it is whole, and then it is not touched), or -1 when not even its header is
// complete (nothing in it decodes) or it cannot be read.
PLATFORM_EXPORT qint64 keepWholeFragments(const QString &path);

}  // namespace plat
