# Warnings and sanitizers shared by every target of the project.
add_library(ombrix_options INTERFACE)
if(MSVC)
  target_compile_options(ombrix_options INTERFACE /W4 /permissive-)
  if(OMBRIX_WERROR)
    target_compile_options(ombrix_options INTERFACE /WX)
  endif()
else()
  target_compile_options(ombrix_options INTERFACE -Wall -Wextra)
  if(OMBRIX_WERROR)
    target_compile_options(ombrix_options INTERFACE -Werror)
  endif()
endif()

# A list such as "address;undefined;float-cast-overflow" (GCC's undefined group has no
# float-cast-overflow: the asan preset names it).
if(OMBRIX_SANITIZE)
  list(JOIN OMBRIX_SANITIZE "," _ombrix_san)
  target_compile_options(ombrix_options INTERFACE -fsanitize=${_ombrix_san} -fno-omit-frame-pointer
                                                  -fno-sanitize-recover=all)
  target_link_options(ombrix_options INTERFACE -fsanitize=${_ombrix_san})
endif()
