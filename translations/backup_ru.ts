<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="en">
<context>
    <name>ArchiveFault</name>
    <message>
        <source>no password was given</source>
        <translation>пароль не указан</translation>
    </message>
    <message>
        <source>wrong password</source>
        <translation>неверный пароль</translation>
    </message>
    <message>
        <source>the archive is damaged (%1)</source>
        <translation>архив повреждён (%1)</translation>
    </message>
    <message>
        <source>the decryption was stopped</source>
        <translation>расшифровка остановлена</translation>
    </message>
    <message>
        <source>the archive cannot be decrypted:</source>
        <translation>архив не удаётся расшифровать:</translation>
    </message>
</context>
<context>
    <name>ArchiveProblems</name>
    <message>
        <source>Incomplete: 1 item was not saved</source>
        <translation>Неполный: 1 пункт не сохранён</translation>
    </message>
    <message>
        <source>Incomplete: %1 items were not saved</source>
        <translation>Неполный: не сохранено пунктов: %1</translation>
    </message>
</context>
<context>
    <name>BackupCatalogue</name>
    <message>
        <source> (before a restore)</source>
        <translation> (до возврата)</translation>
    </message>
    <message>
        <source> (before restoring %1)</source>
        <translation> (до возврата к %1)</translation>
    </message>
</context>
<context>
    <name>BackupCommand</name>
    <message numerus="yes">
        <source>... and %n more, listed under the details.</source>
        <translation>
            <numerusform>... и ещё %n, см. подробности.</numerusform>
            <numerusform>... и ещё %n, см. подробности.</numerusform>
            <numerusform>... и ещё %n, см. подробности.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>BackupRun</name>
    <message>
        <source>Counting what to back up: %1 files</source>
        <translation>Подсчёт того, что нужно сохранить: файлов %1</translation>
    </message>
    <message numerus="yes">
        <source>Backup completed with problems: %n item(s) could not be saved, the archive holds everything else. Make them reachable again (mount the disk, mend the link, give read access), then back up again.</source>
        <translation>
            <numerusform>Резервное копирование завершено с ошибками: не удалось сохранить %n элемент, всё остальное в архиве есть. Сделайте его снова доступным (подключите диск, исправьте ссылку, дайте право на чтение) и повторите резервное копирование.</numerusform>
            <numerusform>Резервное копирование завершено с ошибками: не удалось сохранить %n элемента, всё остальное в архиве есть. Сделайте их снова доступными (подключите диск, исправьте ссылку, дайте право на чтение) и повторите резервное копирование.</numerusform>
            <numerusform>Резервное копирование завершено с ошибками: не удалось сохранить %n элементов, всё остальное в архиве есть. Сделайте их снова доступными (подключите диск, исправьте ссылку, дайте право на чтение) и повторите резервное копирование.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ByteCount</name>
    <message>
        <source>%1 bytes</source>
        <translation>%1 байт</translation>
    </message>
    <message>
        <source>KB</source>
        <translation>КБ</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>МБ</translation>
    </message>
    <message>
        <source>GB</source>
        <translation>ГБ</translation>
    </message>
    <message>
        <source>TB</source>
        <translation>ТБ</translation>
    </message>
</context>
<context>
    <name>CabCompressor</name>
    <message>
        <source>was gone before it could be saved</source>
        <translation>исчез до того, как его удалось сохранить</translation>
    </message>
    <message>
        <source>cannot be read: %1</source>
        <translation>не удаётся прочитать: %1</translation>
    </message>
    <message numerus="yes">
        <source>kept changing while it was read (%n time(s))</source>
        <translation>
            <numerusform>изменялся во время чтения (%n раз)</numerusform>
            <numerusform>изменялся во время чтения (%n раза)</numerusform>
            <numerusform>изменялся во время чтения (%n раз)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>no command: give --backup, --list, --verify ARCHIVE, --restore ARCHIVE, --install-timer, --help or --version</source>
        <translation>нет команды: укажите --backup, --list, --verify АРХИВ, --restore АРХИВ, --install-timer, --help или --version</translation>
    </message>
    <message>
        <source>Usage:
  backup --backup [--identity NAME]... [--only COMPONENTS] [--folder DIR] [--keep N]
      Makes a backup as the Backup command does with everything checked, without a window.
      --identity NAME   only this identity (repeatable; the user name in any letter case)
      --only LIST       only these components, separated by commas: Messages, Accounts,
                        Message Rules, Blocked Senders List, Signatures, Settings,
                        Address Book, My Documents, Favorites
      --folder DIR      into DIR instead of the backup folder of the options
      --keep N          afterwards, remove the oldest archives beyond the newest N
  backup --list [--json] [--folder DIR]
      Lists the archives of the backup folder, newest first.
  backup --verify ARCHIVE [--password-stdin]
      Checks an archive without unpacking it; a .pak opens with the stored password,
      or with the first line of standard input.
  backup --restore ARCHIVE [--only COMPONENTS] [--map SAVED=PRESENT]... [--password-stdin]
      Restores what the restore wizard offers ticked, without a window: each saved identity
      into the identity of the same user name here. ARCHIVE is a file name in the backup
      folder or the path of an archive anywhere. Refuses while Wine runs in the prefix.
      --only LIST       only these components (names as for --backup)
      --map SAVED=PRESENT
                        the saved identity SAVED into the identity PRESENT here, instead
                        of a namesake (repeatable; user names in any letter case)
      --password-stdin  a .pak opens with the first line of standard input instead of
                        the stored password
  backup --install-timer
      Installs a daily systemd user timer that runs backup --backup.
  backup --help, -h
      Shows this text.
  backup --version
      Shows the program&apos;s version.
Without a command the window starts.
Exit codes: 0 done, 1 failed, 2 nothing to back up or restore, 3 interrupted, 4 done with components
or items missing, 64 bad usage.
</source>
        <translation>Использование:
  backup --backup [--identity ИМЯ]... [--only КОМПОНЕНТЫ] [--folder ПАПКА] [--keep N]
      Создаёт откат без окна, как кнопка Создать, когда отмечено всё.
      --identity ИМЯ    только это удостоверение (можно повторять; имя пользователя в любом регистре)
      --only СПИСОК     только эти компоненты, через запятую: Messages, Accounts,
                        Message Rules, Blocked Senders List, Signatures, Settings,
                        Address Book, My Documents, Favorites
      --folder ПАПКА    в ПАПКУ вместо папки с откатами из настроек
      --keep N          после этого удалить самые старые архивы сверх N самых новых
  backup --list [--json] [--folder ПАПКА]
      Перечисляет архивы папки с откатами, самые новые первыми.
  backup --verify АРХИВ [--password-stdin]
      Проверяет архив, не распаковывая его; .pak открывается сохранённым паролем
      или первой строкой стандартного ввода.
  backup --restore АРХИВ [--only КОМПОНЕНТЫ] [--map СОХРАНЁННОЕ=НЫНЕШНЕЕ]... [--password-stdin]
      Восстанавливает без окна то, что Мастер восстановления предлагает отмеченным: каждое
      сохранённое удостоверение — в удостоверение с тем же именем пользователя здесь. АРХИВ — имя
      файла в папке с откатами или путь к архиву где угодно. Отказывает, пока в префиксе работает Wine.
      --only СПИСОК     только эти компоненты (имена как для --backup)
      --map СОХРАНЁННОЕ=НЫНЕШНЕЕ
                        сохранённое удостоверение СОХРАНЁННОЕ — в здешнее удостоверение НЫНЕШНЕЕ
                        вместо одноимённого (можно повторять; имена в любом регистре)
      --password-stdin  .pak открывается первой строкой стандартного ввода вместо
                        сохранённого пароля
  backup --install-timer
      Устанавливает ежедневный пользовательский таймер systemd, который запускает backup --backup.
  backup --help, -h
      Показывает этот текст.
  backup --version
      Показывает версию программы.
Без команды открывается окно.
Коды выхода: 0 готово, 1 сбой, 2 нечего сохранять или восстанавливать, 3 прервано, 4 готово, но
компонентов или пунктов не хватает, 64 неверный вызов.
</translation>
    </message>
</context>
<context>
    <name>DiskSpace</name>
    <message>
        <source>the backup folder &quot;%1&quot; and the temporary folder &quot;%2&quot;</source>
        <translation>папки с откатами «%1» и временной папки «%2»</translation>
    </message>
    <message>
        <source>the backup folder &quot;%1&quot;</source>
        <translation>папки с откатами «%1»</translation>
    </message>
    <message>
        <source>the temporary folder &quot;%1&quot;</source>
        <translation>временной папки «%1»</translation>
    </message>
    <message>
        <source>There is not enough free space for this backup: it needs about %1 on the disk of %2, where only %3 are free. Nothing was saved. Choose less to save (untick My Documents in the wizard, or name fewer components with --only), free some space there, or choose a backup folder on another disk.</source>
        <translation>Для этого отката не хватает свободного места: ему нужно около %1 на диске %2, а свободно только %3. Ничего не сохранено. Выберите меньше пунктов (снимите флажок «Мои документы» в мастере или назовите меньше компонентов в --only), освободите место или выберите папку с откатами на другом диске.</translation>
    </message>
</context>
<context>
    <name>Leftovers</name>
    <message>
        <source>Removed what earlier runs left behind when they were stopped before their end:</source>
        <translation>Удалено то, что оставили прежние запуски, остановленные до конца:</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be used: no drive of the Wine prefix &quot;%2&quot; leads to it.</source>
        <translation>Папку «%1» использовать нельзя: ни один диск префикса Wine «%2» к ней не ведёт.</translation>
    </message>
    <message>
        <source>The help collection &quot;%1&quot; could not be opened.</source>
        <translation>Не удалось открыть справку «%1».</translation>
    </message>
    <message>
        <source>The help collection &quot;%1&quot; has no topic %2.</source>
        <translation>В справке «%1» нет раздела %2.</translation>
    </message>
</context>
<context>
    <name>MessageTitle</name>
    <message>
        <source>Information</source>
        <translation>Информация</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Подтверждение</translation>
    </message>
    <message>
        <source>Caption</source>
        <translation>Заголовок</translation>
    </message>
</context>
<context>
    <name>MissingPassword</name>
    <message>
        <source>encrypted backups and a password at start</source>
        <translation>шифрования откатов и пароля при запуске</translation>
    </message>
    <message>
        <source>encrypted backups</source>
        <translation>шифрования откатов</translation>
    </message>
    <message>
        <source>a password at start</source>
        <translation>пароля при запуске</translation>
    </message>
    <message>
        <source>The options ask for %1, but no program password is stored for this account: it was set under another account, or this account&apos;s password store was emptied. Backups are refused rather than written unencrypted. Set the password again in the Options, or reset it there to work without one.</source>
        <translation>Настройки требуют %1, но пароль программы для этой учётной записи не сохранён: он был задан под другой учётной записью, или хранилище паролей этой учётной записи очищено. Откаты не создаются, чтобы не записать их без шифрования. Задайте пароль снова в окне Настройки или сбросьте его там, чтобы работать без пароля.</translation>
    </message>
</context>
<context>
    <name>Options</name>
    <message>
        <source>Cannot read the options file &quot;%1&quot;: %2</source>
        <translation>Не удалось прочитать файл настроек «%1»: %2</translation>
    </message>
    <message>
        <source>To reset the options, delete &quot;%1&quot; and start the program again, then set them again in the Options.</source>
        <translation>Чтобы сбросить настройки, удалите «%1», запустите программу снова и задайте их заново в окне Настройки.</translation>
    </message>
    <message>
        <source> and &quot;%1&quot;</source>
        <translation> и «%1»</translation>
    </message>
    <message>
        <source>To reset the password, delete %1 and start the program again, then set a new password in the Options. Backups encrypted before still need the password they were made with.</source>
        <translation>Чтобы сбросить пароль, удалите %1, запустите программу снова и задайте новый пароль в окне Настройки. Откатам, зашифрованным раньше, по-прежнему нужен пароль, с которым они созданы.</translation>
    </message>
</context>
<context>
    <name>Progress</name>
    <message>
        <source>Copying messages</source>
        <translation>Копирование сообщений</translation>
    </message>
    <message>
        <source> Restoring Email Messages </source>
        <translation> Восстановление сообщений </translation>
    </message>
    <message>
        <source>Copying accounts</source>
        <translation>Копирование учётных записей</translation>
    </message>
    <message>
        <source> Restoring Mail Accounts </source>
        <translation> Восстановление учётных записей </translation>
    </message>
    <message>
        <source>Copying rules</source>
        <translation>Копирование правил</translation>
    </message>
    <message>
        <source> Restoring Message Rules </source>
        <translation> Восстановление правил для сообщений </translation>
    </message>
    <message>
        <source>Copying list of blocked senders</source>
        <translation>Копирование списка заблокированных отправителей</translation>
    </message>
    <message>
        <source> Restoring Blocked Senders List </source>
        <translation> Восстановление списка заблокированных отправителей </translation>
    </message>
    <message>
        <source>Copying signatures</source>
        <translation>Копирование подписей</translation>
    </message>
    <message>
        <source> Restoring Message Signatures </source>
        <translation> Восстановление подписей </translation>
    </message>
    <message>
        <source>Copying settings</source>
        <translation>Копирование параметров</translation>
    </message>
    <message>
        <source> Restoring Outlook Settings </source>
        <translation> Восстановление параметров Outlook </translation>
    </message>
    <message>
        <source>Copying address book</source>
        <translation>Копирование адресной книги</translation>
    </message>
    <message>
        <source> Restoring Address Book </source>
        <translation> Восстановление адресной книги </translation>
    </message>
    <message>
        <source>Copying My Documents</source>
        <translation>Копирование папки «Мои документы»</translation>
    </message>
    <message>
        <source> Restoring My Documents </source>
        <translation> Восстановление папки «Мои документы» </translation>
    </message>
    <message>
        <source>Copying Favorites</source>
        <translation>Копирование папки «Избранное»</translation>
    </message>
    <message>
        <source> Restoring Favorites </source>
        <translation> Восстановление папки «Избранное» </translation>
    </message>
    <message>
        <source>Creating safety archive</source>
        <translation>Создание страховочного архива</translation>
    </message>
    <message>
        <source>Verifying safety archive</source>
        <translation>Проверка страховочного архива</translation>
    </message>
    <message>
        <source>Encrypting backup file</source>
        <translation>Шифрование файла отката</translation>
    </message>
    <message>
        <source>Decrypting backup file</source>
        <translation>Расшифровка файла отката</translation>
    </message>
</context>
<context>
    <name>RestoreRemovals</name>
    <message>
        <source>The restore replaces whole folders. It removes these, which the archive does not hold:</source>
        <translation>Восстановление заменяет папки целиком. Оно удалит вот это, чего нет в архиве:</translation>
    </message>
    <message>
        <source>They are kept nowhere.</source>
        <translation>Это нигде не сохраняется.</translation>
    </message>
    <message>
        <source>They are kept in %1.</source>
        <translation>Это сохраняется в %1.</translation>
    </message>
    <message>
        <source>It also removes these, which no backup can hold (links to folders, devices, sub-folders of a message store), so they are kept nowhere:</source>
        <translation>Оно удалит и вот это, что не может попасть ни в один откат (ссылки на папки, устройства, подпапки хранилища сообщений), поэтому нигде не сохраняется:</translation>
    </message>
</context>
<context>
    <name>RestoreRun</name>
    <message>
        <source>Wine is running in the prefix &quot;%1&quot;: it would overwrite the registry that the restore writes, and its programs may be using the files it replaces. Close every program of the prefix (or run &quot;wineserver -k&quot;) and restore again. Nothing was changed.</source>
        <translation>В префиксе «%1» работает Wine: он затрёт записанное восстановлением в реестр, а его программы могут держать заменяемые файлы. Закройте все программы префикса (или выполните «wineserver -k») и повторите восстановление. Ничего не изменено.</translation>
    </message>
    <message>
        <source>Restore failed: %1</source>
        <translation>Восстановление не удалось: %1</translation>
    </message>
    <message>
        <source>Restore failed</source>
        <translation>Восстановление не удалось</translation>
    </message>
    <message>
        <source>Restore failed: 1 item was not restored:</source>
        <translation>Восстановление не удалось: 1 пункт не восстановлен:</translation>
    </message>
    <message>
        <source>Restore failed: %1 items were not restored:</source>
        <translation>Восстановление не удалось: не восстановлено пунктов: %1:</translation>
    </message>
    <message>
        <source>... and %1 more</source>
        <translation>... и ещё %1</translation>
    </message>
</context>
<context>
    <name>RunLock</name>
    <message>
        <source>Another backup or restore is running on &quot;%1&quot; (from the command line, a timer or another window). Try again when it has ended.</source>
        <translation>С «%1» сейчас работает другой откат или восстановление (из командной строки, по таймеру или из другого окна). Повторите, когда та работа закончится.</translation>
    </message>
</context>
<context>
    <name>SafetyArchive</name>
    <message>
        <source>it needs about %1 on the disk of %2, where %3 are free. Free some space there (or choose a backup folder on another disk), then restore again</source>
        <translation>нужно около %1 на диске %2, а свободно %3. Освободите там место (или выберите папку с откатами на другом диске) и повторите восстановление</translation>
    </message>
    <message>
        <source>The restore did not begin, and nothing was changed: the safety archive that keeps what the restore replaces could not be made in the backup folder &quot;%1&quot;: %2.</source>
        <translation>Восстановление не начато, ничего не изменено: страховочный архив с тем, что заменит восстановление, не удалось создать в папке с откатами «%1»: %2.</translation>
    </message>
    <message>
        <source>an unexpected error</source>
        <translation>непредвиденная ошибка</translation>
    </message>
</context>
<context>
    <name>SetAsideReplay</name>
    <message>
        <source>A restore was interrupted before it finished. What it was replacing was put back whole:</source>
        <translation>Восстановление было прервано, не закончившись. То, что оно заменяло, возвращено на место целиком:</translation>
    </message>
    <message>
        <source>A restore was interrupted before it finished, and not everything it was replacing could be put back. Backups and restores are refused until it is put right:</source>
        <translation>Восстановление было прервано, не закончившись, и не всё, что оно заменяло, удалось вернуть на место. Пока это не исправлено, откаты и восстановления не выполняются:</translation>
    </message>
</context>
<context>
    <name>ShellOpen</name>
    <message>
        <source>There is nothing to open: the program information file gives no address for this command.</source>
        <translation>Открывать нечего: файл сведений о программе не называет адреса для этой команды.</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; does not exist on this machine (%2).</source>
        <translation>Папки «%1» на этом компьютере нет (%2).</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be opened: it is neither a web page, a mail address nor an existing folder.</source>
        <translation>«%1» открыть нельзя: это не веб-страница, не почтовый адрес и не существующая папка.</translation>
    </message>
    <message>
        <source>No file manager could be started to show the folder. Open it by hand:</source>
        <translation>Не удалось запустить файловый менеджер, чтобы показать папку. Откройте её вручную:</translation>
    </message>
    <message>
        <source>No mail program could be started. Write to:</source>
        <translation>Не удалось запустить почтовую программу. Напишите по адресу:</translation>
    </message>
    <message>
        <source>No web browser could be started. Open this address by hand:</source>
        <translation>Не удалось запустить браузер. Откройте этот адрес вручную:</translation>
    </message>
</context>
<context>
    <name>StagingProblems</name>
    <message>
        <source>a pipe, a device or a socket cannot be backed up</source>
        <translation>канал, устройство или сокет нельзя сохранить в резервной копии</translation>
    </message>
    <message>
        <source>lies on another file system, which a backup does not enter</source>
        <translation>находится в другой файловой системе, куда резервное копирование не заходит</translation>
    </message>
    <message>
        <source>cannot be read: %1</source>
        <translation>не удаётся прочитать: %1</translation>
    </message>
    <message>
        <source>was gone before it could be saved</source>
        <translation>исчез до того, как его удалось сохранить</translation>
    </message>
    <message>
        <source>cannot be listed, so nothing in it was saved: %1</source>
        <translation>не удаётся получить список содержимого, поэтому ничего из него не сохранено: %1</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 пользователя %2</translation>
    </message>
    <message>
        <source>does not exist</source>
        <translation>не существует</translation>
    </message>
    <message>
        <source>cannot be reached: %1</source>
        <translation>недоступен: %1</translation>
    </message>
    <message>
        <source>is a link loop</source>
        <translation>это ссылка по кругу</translation>
    </message>
    <message>
        <source>is a link to nowhere%1</source>
        <translation>это ссылка в никуда%1</translation>
    </message>
    <message>
        <source>is a link that cannot be followed%1: %2</source>
        <translation>это ссылка, по которой нельзя пройти%1: %2</translation>
    </message>
    <message>
        <source>is not a folder</source>
        <translation>не является папкой</translation>
    </message>
    <message>
        <source>is not a file</source>
        <translation>не является файлом</translation>
    </message>
</context>
<context>
    <name>Startup</name>
    <message>
        <source>The Wine prefix folder &quot;%1&quot; does not exist.

To work on another prefix, start the program with WINEPREFIX set to its folder, for example: WINEPREFIX=$HOME/.wine-outlook backup</source>
        <translation>Папки префикса Wine «%1» нет.

Чтобы работать с другим префиксом, запустите программу с WINEPREFIX, указывающим на его папку, например: WINEPREFIX=$HOME/.wine-outlook backup</translation>
    </message>
    <message>
        <source>A backup or restore is running on &quot;%1&quot; (from the command line, a timer or another window). You can look at the backups now; Create and Restore will work again when it has ended.</source>
        <translation>С «%1» сейчас работает откат или восстановление (из командной строки, по таймеру или из другого окна). Просматривать откаты можно уже сейчас; кнопки Создать и Возврат заработают снова, когда та работа закончится.</translation>
    </message>
    <message>
        <source>Invalid Password</source>
        <translation>Неверный пароль</translation>
    </message>
</context>
<context>
    <name>app::TAboutBox</name>
    <message>
        <source>Click here</source>
        <translation>Нажмите тут</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Support :</source>
        <translation>Поддержка :</translation>
    </message>
    <message>
        <source>Website :</source>
        <translation>Веб-сайт :</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;ОК</translation>
    </message>
    <message>
        <source>Version : %1</source>
        <translation>Версия : %1</translation>
    </message>
</context>
<context>
    <name>app::TDetailsView</name>
    <message>
        <source>File:</source>
        <translation>Файл:</translation>
    </message>
    <message>
        <source>Time:</source>
        <translation>Время:</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Размер:</translation>
    </message>
    <message>
        <source>[Encrypted]</source>
        <translation>[Зашифрован]</translation>
    </message>
</context>
<context>
    <name>app::THelpWindow</name>
    <message>
        <source>Help</source>
        <translation>Помощь</translation>
    </message>
    <message>
        <source>%1 Help</source>
        <translation>%1: справка</translation>
    </message>
    <message>
        <source>Look for a word</source>
        <translation>Найти слово</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Содержание</translation>
    </message>
    <message>
        <source>Index</source>
        <translation>Указатель</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Поиск</translation>
    </message>
</context>
<context>
    <name>app::TMainForm</name>
    <message>
        <source>Backup</source>
        <translation>Откат</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Размер</translation>
    </message>
    <message>
        <source>The latest backup file is the first in the list</source>
        <translation>Последний файл отката стоит первым в списке</translation>
    </message>
    <message>
        <source>Use the Create button to make a new backup file. The button opens the Backup Wizard, and everything needed is put into the backup file.</source>
        <translation>Используйте кнопку Создать для создания нового файла отката. После нажатия на кнопку откроется окно Мастера создания отката и все нужные сведения будут помещены в резервный файл.</translation>
    </message>
    <message>
        <source>Use the Restore button to restore data from a backup file. The button opens the Restore Wizard, which helps you bring the data back from the backup file.</source>
        <translation>Используйте кнопку Возврат для восстановления сведений из файла отката. После нажатия на кнопку откроется окно Мастера, который поможет восстановить базу данных из резервного файла.</translation>
    </message>
    <message>
        <source>To encrypt the backup files or protect them with a password, use the Options button. In the Options enter a password and choose how it protects them.</source>
        <translation>Для шифрования, или защиты паролем создаваемого файла используйте кнопку Настройки. В окне Настроек введите пароль и установите нужные параметры защиты.</translation>
    </message>
    <message>
        <source>For help or explanations, press F1 on the keyboard. Choose Help Contents to read what the help holds. Visit the program&apos;s website for online support.</source>
        <translation>Для получения помощи, или разъяснений, нажмите F1 на клавиатуре. Нажмите Вызов Справки, чтобы ознакомиться с её содержанием. Посетите сайт программы для получения онлайн-поддержки.</translation>
    </message>
    <message>
        <source>Click for more information</source>
        <translation>Нажмите для дополнительной информации</translation>
    </message>
    <message>
        <source>Details:</source>
        <translation>Детали:</translation>
    </message>
    <message>
        <source>Create Backup</source>
        <translation>Создать Откат</translation>
    </message>
    <message>
        <source>Restore from Backup</source>
        <translation>Восстановление</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Explore</source>
        <translation>Обзор</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Program Website</source>
        <translation>Сайт программы</translation>
    </message>
    <message>
        <source>Software</source>
        <translation>Другие программы</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>Поддержка</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Помощь</translation>
    </message>
    <message>
        <source>Help Contents</source>
        <translation>Вызов Справки</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>Web</source>
        <translation>Интернет</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Создать</translation>
    </message>
    <message>
        <source>Create a new backup file</source>
        <translation>Создание нового файла отката</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Возврат</translation>
    </message>
    <message>
        <source>Restore data from a backup file</source>
        <translation>Восстановление данных из файла отката</translation>
    </message>
    <message>
        <source>Delete an existing backup file</source>
        <translation>Удалить существующий резервный файл</translation>
    </message>
    <message>
        <source>Open the folder of the backup files</source>
        <translation>Открыть папку с файлами откатов</translation>
    </message>
    <message>
        <source>Change the program&apos;s options</source>
        <translation>Изменение настроек программы</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Домой</translation>
    </message>
    <message>
        <source>Open the program&apos;s home page</source>
        <translation>Открыть домашнюю страницу программы</translation>
    </message>
    <message>
        <source>Click for help</source>
        <translation>Нажмите для получения помощи</translation>
    </message>
    <message>
        <source>You are not authorized to make backups!</source>
        <translation>У вас нет прав на создание откатов!</translation>
    </message>
    <message>
        <source>Backup completed successfully</source>
        <translation>Откат создан успешно</translation>
    </message>
    <message>
        <source>Backup aborted by user</source>
        <translation>Откат прерван пользователем</translation>
    </message>
    <message>
        <source>Nothing to backup</source>
        <translation>Сохранять нечего</translation>
    </message>
    <message>
        <source>Backup failed: %1</source>
        <translation>Откат не удался: %1</translation>
    </message>
    <message>
        <source>n/a</source>
        <translation>н/д</translation>
    </message>
    <message>
        <source>Create at least one backup file using Backup button!</source>
        <translation>Создайте хотя бы один файл отката кнопкой Создать!</translation>
    </message>
    <message>
        <source>Please, select backup archive first!</source>
        <translation>Сначала выберите архив отката!</translation>
    </message>
    <message>
        <source>Delete backup archive &quot;%1&quot; from your disk?</source>
        <translation>Удалить архив отката «%1» с диска?</translation>
    </message>
    <message>
        <source>You are not authorized to change options!</source>
        <translation>У вас нет прав на изменение настроек!</translation>
    </message>
    <message>
        <source>You are not authorized to restore data!</source>
        <translation>У вас нет прав на восстановление данных!</translation>
    </message>
    <message>
        <source>Nothing to restore</source>
        <translation>Восстанавливать нечего</translation>
    </message>
    <message>
        <source>Unpacking failed</source>
        <translation>Распаковка не удалась</translation>
    </message>
    <message>
        <source>Unpacking failed: %1</source>
        <translation>Распаковка не удалась: %1</translation>
    </message>
    <message>
        <source>Restore aborted by user: nothing was changed</source>
        <translation>Восстановление прервано пользователем: ничего не изменено</translation>
    </message>
    <message>
        <source>What was there before the restore is kept in the archive &quot;%1&quot;.</source>
        <translation>То, что было до восстановления, сохранено в архиве «%1».</translation>
    </message>
    <message>
        <source>Restore completed successfully</source>
        <translation>Восстановление прошло успешно</translation>
    </message>
    <message>
        <source>Restore aborted by user</source>
        <translation>Восстановление прервано пользователем</translation>
    </message>
    <message>
        <source>The restored data is in its place, but what was there before could not all be removed:</source>
        <translation>Восстановленные данные на своём месте, но то, что было там до восстановления, удалить полностью не удалось:</translation>
    </message>
</context>
<context>
    <name>app::TStatusPanel</name>
    <message>
        <source>Copy the folder&apos;s path</source>
        <translation>Копировать путь к папке</translation>
    </message>
    <message>
        <source>Copy the folder&apos;s Windows path</source>
        <translation>Копировать путь к папке в Windows</translation>
    </message>
    <message>
        <source>On this machine: %1</source>
        <translation>На этом компьютере: %1</translation>
    </message>
    <message>
        <source>your backups are in this folder</source>
        <translation>в этой папке хранятся ваши откаты</translation>
    </message>
</context>
<context>
    <name>backup::TBackupForm</name>
    <message>
        <source> Creating backup file </source>
        <translation> Создание файла отката </translation>
    </message>
</context>
<context>
    <name>backup::TBackupWiz</name>
    <message>
        <source>Making a backup file</source>
        <translation>Создание файла отката</translation>
    </message>
    <message>
        <source>What to save (items and their components):</source>
        <translation>Что нужно сохранить (пункты и их компоненты):</translation>
    </message>
    <message>
        <source>Choose the components to be saved in your backup file and press OK.</source>
        <translation>Определите компоненты, которые будут сохранены в Вашем файле отката и нажмите ОК.</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Выбрать всё</translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation>Снять всё</translation>
    </message>
    <message>
        <source>Making backup file from [%1]</source>
        <translation>Создание файла отката от [%1]</translation>
    </message>
    <message>
        <source>Counting… %1 files</source>
        <translation>Подсчёт… файлов: %1</translation>
    </message>
    <message>
        <source>Ticked to be saved: %1 in %2 files</source>
        <translation>Отмечено для сохранения: %1, файлов: %2</translation>
    </message>
    <message>
        <source>Identities</source>
        <translation>Удостоверения</translation>
    </message>
    <message>
        <source>Common</source>
        <translation>Общие</translation>
    </message>
</context>
<context>
    <name>catalog::Components</name>
    <message>
        <source>Messages</source>
        <translation>Сообщения</translation>
    </message>
    <message>
        <source>Accounts</source>
        <translation>Учётные записи</translation>
    </message>
    <message>
        <source>Message Rules</source>
        <translation>Правила для сообщений</translation>
    </message>
    <message>
        <source>Blocked Senders List</source>
        <translation>Список заблокированных отправителей</translation>
    </message>
    <message>
        <source>Signatures</source>
        <translation>Подписи</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>Address Book</source>
        <translation>Адресная книга</translation>
    </message>
    <message>
        <source>My Documents</source>
        <translation>Мои документы</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>Избранное</translation>
    </message>
</context>
<context>
    <name>platform::TInfoForm</name>
    <message>
        <source>backup</source>
        <translation>отката</translation>
    </message>
    <message>
        <source>restore</source>
        <translation>восстановления</translation>
    </message>
    <message>
        <source>Attention!!! This is important!!!</source>
        <translation>Внимание!!! Это важно!!!</translation>
    </message>
    <message>
        <source>Close all windows and programs before you start!</source>
        <translation>Закройте все окна и программы перед пуском!</translation>
    </message>
    <message>
        <source>To carry out the %OPERATION% operation properly, close all windows and end the work of other programs, because while the %OPERATION% runs an open window or a running program may be out of reach of the %OPERATION%, and that may make the %OPERATION% process fail.</source>
        <translation>Для правильного проведения операции %OPERATION% необходимо закрыть все окна и завершить работу других программ, т.к при выполнении %OPERATION% открытое окно, или работающая программа могут оказаться недоступными для %OPERATION% и это может вызвать сбой выполнения %OPERATION% процесса.</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Далее</translation>
    </message>
</context>
<context>
    <name>platform::TRunWindow</name>
    <message>
        <source>Keeping the data before the restore ...</source>
        <translation>Сохранение данных перед возвратом ...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Creating backup ...</source>
        <translation>Создание отката ...</translation>
    </message>
    <message>
        <source>Writing data back...</source>
        <translation>Перезапись данных...</translation>
    </message>
    <message>
        <source>Extracting data from the backup archive ...</source>
        <translation>Извлечение данных из архива отката ...</translation>
    </message>
</context>
<context>
    <name>platform::TWizardBottomPanel</name>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Помощь</translation>
    </message>
</context>
<context>
    <name>restore::TPathEdit</name>
    <message>
        <source>Backup Path</source>
        <translation>Путь к откату</translation>
    </message>
    <message>
        <source> From </source>
        <translation> Из </translation>
    </message>
    <message>
        <source> To </source>
        <translation> В </translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Помощь</translation>
    </message>
</context>
<context>
    <name>restore::TRestoreUnpackForm</name>
    <message>
        <source> Unpacking backup file </source>
        <translation> Распаковка файла отката </translation>
    </message>
</context>
<context>
    <name>restore::TRestoreWiz</name>
    <message>
        <source>What to restore (which components):</source>
        <translation>Что восстановить (какие компоненты):</translation>
    </message>
    <message>
        <source>What to restore (tick the items):</source>
        <translation>Что нужно восстановить (укажите пункты):</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <source>Choose the components of the backup file to restore, then press OK.</source>
        <translation>Выберите компоненты из файла отката, для восстановления, после чего нажмите ОК.</translation>
    </message>
    <message>
        <source>Restoring from file made on [%1]</source>
        <translation>Восстановление из файла, созданного [%1]</translation>
    </message>
    <message>
        <source>Identities</source>
        <translation>Удостоверения</translation>
    </message>
    <message>
        <source>Common</source>
        <translation>Общие</translation>
    </message>
    <message>
        <source>Delete &quot;%1&quot;?</source>
        <translation>Удалить «%1»?</translation>
    </message>
    <message>
        <source>Clear the list?</source>
        <translation>Очистить список?</translation>
    </message>
    <message>
        <source>the safety archive that is made in the backup folder before the restore begins</source>
        <translation>страховочном архиве, который создаётся в папке с откатами перед началом восстановления</translation>
    </message>
    <message>
        <source>Restore all the same?</source>
        <translation>Всё равно восстановить?</translation>
    </message>
</context>
<context>
    <name>settings::TOptionsForm</name>
    <message>
        <source>Options</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Allow free access (no password protection)</source>
        <translation>Открыть свободный доступ (нет защиты паролем)</translation>
    </message>
    <message>
        <source>Protect the program with a password (see above)</source>
        <translation>Защитить программу паролем (см. выше)</translation>
    </message>
    <message>
        <source>Explain...</source>
        <translation>Пояснения...</translation>
    </message>
    <message>
        <source> Program Access </source>
        <translation> Доступ к программе </translation>
    </message>
    <message>
        <source>Do not protect my backup files (no encryption)</source>
        <translation>Не защищать мои файлы отката (без шифрования)</translation>
    </message>
    <message>
        <source>Protect my backup files with a password (see above)</source>
        <translation>Защитить мои файлы отката паролем (см. выше)</translation>
    </message>
    <message>
        <source> Encryption </source>
        <translation> Шифрование </translation>
    </message>
    <message>
        <source>Always enter the password for decryption</source>
        <translation>Всегда вручную вводить пароль для расшифровки</translation>
    </message>
    <message>
        <source>Remember the password for decryption (see above)</source>
        <translation>Запомнить пароль для расшифровки (см. выше)</translation>
    </message>
    <message>
        <source> Decryption </source>
        <translation> Расшифровка </translation>
    </message>
    <message>
        <source>This is your password</source>
        <translation>Это Ваш пароль</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Изменить</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Сброс</translation>
    </message>
    <message>
        <source> Password </source>
        <translation> Пароль </translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Умолчание</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Обзор</translation>
    </message>
    <message>
        <source> Backup Folder </source>
        <translation> Папка с откатами </translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Помощь</translation>
    </message>
    <message>
        <source>Backups will be stored in the folder specified above</source>
        <translation>Откаты будут храниться в указанной выше папке</translation>
    </message>
    <message>
        <source>Backups will be stored in user profile folders</source>
        <translation>Откаты будут храниться в папках профилей пользователей</translation>
    </message>
    <message>
        <source>The backup folder&apos;s path is too long: the options file keeps at most %1 bytes of it.</source>
        <translation>Путь к папке с откатами слишком длинный: файл настроек хранит из него не больше %1 байт.</translation>
    </message>
    <message>
        <source>Backup folder you entered could not be created!</source>
        <translation>Не удалось создать указанную папку с откатами!</translation>
    </message>
    <message>
        <source>The options could not be saved: check that &quot;%1&quot; and the folder &quot;%2&quot; can be written. Until the program ends it works with the options as set.</source>
        <translation>Не удалось сохранить настройки: проверьте, что в «%1» и в папку «%2» можно писать. До конца работы программа пользуется настройками в том виде, как они заданы.</translation>
    </message>
    <message>
        <source>Select folder for your backups</source>
        <translation>Выберите папку для ваших откатов</translation>
    </message>
</context>
<context>
    <name>settings::TPwdForm</name>
    <message>
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>Enter password:</source>
        <translation>Введите пароль:</translation>
    </message>
    <message>
        <source>Verify password:</source>
        <translation>Повторите пароль:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Invalid password!</source>
        <translation>Неверный пароль!</translation>
    </message>
</context>
</TS>
