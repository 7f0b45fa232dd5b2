# find_package(Ombrix CONFIG): the imported target Ombrix::OmbrixDll (the shared library with
# OmbrixDll.h on its include path).
include(${CMAKE_CURRENT_LIST_DIR}/OmbrixTargets.cmake)
set(Ombrix_LIBRARIES Ombrix::OmbrixDll)
