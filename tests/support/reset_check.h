// What a node file holds after a reset, for the tests to compare with: in
// each reset record the two traffic blocks (offsets 117-292) are zero but
// for their since-stamps; every other byte of the record, the records not
// reset and a fragment at the end of the file are as they were.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quorix {

// Which records (by index) a reset selects; all when none is given.
using RecordSelection = std::function<bool(size_t record)>;

// `before` reset with both stamps of every selected record set to `stamp`.
std::string resetNodeFile(const std::string& before, uint32_t stamp, const RecordSelection& selected = {});

// `before` reset with the stamps taken from `after`, for a clock the test
// does not fix: everything but the four stamp bytes of each selected
// record is compared. `after` must be as long as `before`.
std::string resetNodeFileLike(const std::string& before, const std::string& after,
                              const RecordSelection& selected = {});

}  // namespace quorix
