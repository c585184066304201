<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>BackupCommand</name>
    <message numerus="yes">
        <source>... and %n more, listed under the details.</source>
        <translation>
            <numerusform>... and %n more, listed under the details.</numerusform>
            <numerusform>... and %n more, listed under the details.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>BackupRun</name>
    <message numerus="yes">
        <source>Backup completed with problems: %n item(s) could not be saved, the archive holds everything else. Make them reachable again (mount the disk, mend the link, give read access), then back up again.</source>
        <translation>
            <numerusform>Backup completed with problems: %n item could not be saved, the archive holds everything else. Make it reachable again (mount the disk, mend the link, give read access), then back up again.</numerusform>
            <numerusform>Backup completed with problems: %n items could not be saved, the archive holds everything else. Make them reachable again (mount the disk, mend the link, give read access), then back up again.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CabCompressor</name>
    <message numerus="yes">
        <source>kept changing while it was read (%n time(s))</source>
        <translation>
            <numerusform>kept changing while it was read (%n time)</numerusform>
            <numerusform>kept changing while it was read (%n times)</numerusform>
        </translation>
    </message>
</context>
</TS>
