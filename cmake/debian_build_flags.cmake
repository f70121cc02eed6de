# Debian's build flags, for the Debian package (BRINDLE4_DEBIAN_FLAGS, which
# the package preset sets): what dpkg-buildflags gives a package's build,
# with every hardening feature on (hardening=+all: _FORTIFY_SOURCE, the
# stack protector, relro and bindnow, "now"; PIE is the compiler's
# default), before any DEB_BUILD_MAINT_OPTIONS of the environment, which
# can turn one off again. The preprocessor's and the compiler's flags go in
# front of every compilation, so that the build type's own (-O3 for Release)
# come after them and stay; the linker's in front of every link.
# Included by the top-level CMakeLists.txt before the folders, which take
# the flags from it.
find_program(BRINDLE4_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

# Sets OUT to the flags of dpkg-buildflags for NAME (CPPFLAGS, CXXFLAGS,
# LDFLAGS). Run in the source folder, whose path its -ffile-prefix-map
# then leaves out of what is built, wherever the sources lie.
function(brindle4_debian_flags name out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env
            "DEB_BUILD_MAINT_OPTIONS=hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}"
            ${BRINDLE4_DPKG_BUILDFLAGS} --get ${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

brindle4_debian_flags(CPPFLAGS cppflags)
brindle4_debian_flags(CXXFLAGS cxxflags)
brindle4_debian_flags(LDFLAGS ldflags)
# The build folder's path is left out too (of the debug information, which
# the package's stripping drops, but which the build ID covers): it need not
# lie in the source folder. The last map that matches a path wins.
set(CMAKE_CXX_FLAGS
    "${cppflags} ${cxxflags} -ffile-prefix-map=${PROJECT_BINARY_DIR}=build ${CMAKE_CXX_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS "${ldflags} ${CMAKE_EXE_LINKER_FLAGS}")
message(STATUS "Debian's build flags: ${CMAKE_CXX_FLAGS}; linker: ${CMAKE_EXE_LINKER_FLAGS}")
