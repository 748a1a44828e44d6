<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="el_GR">
<context>
    <name>main</name>
    <message>
        <source>Fablemoor</source>
        <translation>Fablemoor</translation>
    </message>
    <message>
        <source>Synchronization complete</source>
        <translation>Ο συγχρονισμός ολοκληρώθηκε</translation>
    </message>
    <message>
        <source>All files has been downloaded to the device. Disconnect the box from the computer and Enjoy your listening!</source>
        <translation>Όλα τα αρχεία αντιγράφηκαν στη συσκευή. Αποσυνδέστε το κουτί από τον υπολογιστή και καλή ακρόαση!</translation>
    </message>
    <message>
        <source>No more operations required</source>
        <translation>Δεν χρειάζεται καμία άλλη ενέργεια</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Σφάλμα</translation>
    </message>
    <message>
        <source>Synchronization interrupted</source>
        <translation>Ο συγχρονισμός διακόπηκε</translation>
    </message>
    <message>
        <source>An error has occurred</source>
        <translation>Παρουσιάστηκε σφάλμα</translation>
    </message>
    <message>
        <source>Please verify custom code</source>
        <translation>Ελέγξτε τον κωδικό σας</translation>
    </message>
    <message>
        <source>Downloading files...</source>
        <translation>Λήψη αρχείων...</translation>
    </message>
    <message>
        <source>Verifying local files</source>
        <translation>Έλεγχος αρχείων της συσκευής</translation>
    </message>
</context>
</TS>
