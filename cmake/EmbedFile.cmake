# Called by zindo_embed: writes a C++ file holding the bytes of IN and registering them.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" len)
math(EXPR size "${len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(([^,]*,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp" "// Generated from ${IN}\n#include \"runtime/Resources.h\"\n#include <cstdint>\nnamespace {\nconst std::uint8_t kData[${size} + 1] = {\n${bytes}0};\nconst bool kRegistered = runtime::RegisterResource(\"${NAME}\", kData, ${size});\n}\n")
file(RENAME "${OUT}.tmp" "${OUT}")
