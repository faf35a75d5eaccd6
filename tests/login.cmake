# Logging in beyond the stored password, through the program's own connect
# button against the real test servers: key files with passphrases, messages
# that say why a key login failed, and a password asked at connect.
tarnholm_add_test(NAME login_servers GUI SERVER
  SOURCES gui_test_main.cpp ftp_login_servers_test.cpp
  LIBS tarnholm_ftp tarnholm-testservers Qt6::Test)
