# Precompiled headers: the Qt, QCoro and GoogleTest headers most files include
# are parsed once for the libraries and once for the tests instead of in every
# file. Every library and test reuses one of the two owners' headers; clang
# accepts that while no macro has a different value on the two sides, which is
# why the tests' owner takes Qt Test's headers without its per-folder
# QT_TESTCASE_BUILDDIR. -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON compiles every
# file on its own.

# Some libraries bring -pthread and some not; a precompiled header only
# serves files compiled the same way, so all are.
add_compile_options(-pthread)

add_library(vantrel_precompiled STATIC "${CMAKE_CURRENT_LIST_DIR}/precompiled/Library.cpp")
target_link_libraries(vantrel_precompiled PUBLIC
  Qt6::Widgets Qt6::Concurrent Qt6::Network QCoro6::Core)
target_precompile_headers(vantrel_precompiled PRIVATE "${CMAKE_CURRENT_LIST_DIR}/precompiled/Library.h")
set_target_properties(vantrel_precompiled PROPERTIES AUTOMOC OFF)

# vantrel_use_precompiled(TARGET library|test)
# The user also gets the owner's Qt and QCoro modules: ccache preprocesses the
# header's text before it hashes a file, which needs their include folders.
function(vantrel_use_precompiled target kind)
  target_link_libraries(${target} PRIVATE Qt6::Widgets Qt6::Concurrent Qt6::Network QCoro6::Core)
  if(kind STREQUAL "test")
    target_link_libraries(${target} PRIVATE GTest::gtest)
    target_include_directories(${target} SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
    target_precompile_headers(${target} REUSE_FROM vantrel_precompiled_tests)
  else()
    target_precompile_headers(${target} REUSE_FROM vantrel_precompiled)
  endif()
endfunction()
